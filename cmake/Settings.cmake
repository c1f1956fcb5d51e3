# One shared target carrying the compile settings of every Orvanta target.
add_library(orvanta_settings INTERFACE)
target_compile_options(orvanta_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(ORVANTA_SANITIZE)
  target_compile_options(orvanta_settings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(orvanta_settings INTERFACE -fsanitize=address,undefined)
endif()
