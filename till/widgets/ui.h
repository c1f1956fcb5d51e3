#pragma once

// The shared interface elements of the till, in one include:
//   PageHeader, SectionCard, ErrorBanner, ElidedLabel, AppBadge/BadgeTone, BusyRing and
//   setButtonBusy, showNotice, money, imageFromDataUrl/mimeForImageExt/imageDataUrl, setThemedIcon,
//   scrollingPage, clearLayout.
// Their look comes from the application style sheet (theme/app_theme.h).

#include "theme/app_theme.h"
#include "theme/fonts.h"
#include "theme/icons.h"
#include "widgets/app_badge.h"
#include "widgets/busy_ring.h"
#include "widgets/clear_layout.h"
#include "widgets/danger_text.h"
#include "widgets/elided_label.h"
#include "widgets/error_banner.h"
#include "widgets/images.h"
#include "widgets/money_text.h"
#include "widgets/notice.h"
#include "widgets/page_header.h"
#include "widgets/scrolling_page.h"
#include "widgets/section_card.h"
#include "widgets/themed_icon.h"
#include "widgets/time_text.h"
