#pragma once

#include <soci/type-conversion-traits.h>

#include <optional>

// Lets std::optional<T> bind to and read from nullable columns:
//   sql << "... :phone", soci::use(maybePhone);   // none -> NULL
//   sql << "SELECT phone ...", soci::into(maybePhone);
namespace soci {

template <typename T>
struct type_conversion<std::optional<T>> {
  typedef typename type_conversion<T>::base_type base_type;

  static void from_base(base_type const& in, indicator ind, std::optional<T>& out) {
    if (ind == i_null) {
      out.reset();
    } else {
      T value = T();
      type_conversion<T>::from_base(in, ind, value);
      out = value;
    }
  }

  static void to_base(std::optional<T> const& in, base_type& out, indicator& ind) {
    if (in.has_value()) {
      type_conversion<T>::to_base(*in, out, ind);
    } else {
      ind = i_null;
    }
  }
};

}  // namespace soci
