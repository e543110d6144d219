// The pure rules of the window commands: sizes, op names, labels, titles and the page-script
// prefix of further windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro {

struct SizeRule {
  double default_width, default_height;
  double min_width, max_width;
  double min_height, max_height;
};

// Resizing an existing window, and sizing a new one.
inline constexpr SizeRule kResizeRule{1280, 800, 320, 7680, 240, 4320};
inline constexpr SizeRule kNewWindowRule{1280, 800, 480, 7680, 360, 4320};

struct WindowSize {
  double width, height;
};

// Defaults an absent size, then clamps it; fractions are kept.
WindowSize window_size(const SizeRule& rule, std::optional<double> width,
                       std::optional<double> height);

enum class WindowOp { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };

// Exact, case-sensitive match of the whole op name.
std::optional<WindowOp> parse_window_op(std::string_view op);

inline constexpr std::string_view kDefaultWindowLabel = "kavro-game";
inline constexpr std::size_t kMaxWindowLabelChars = 48;

// Keeps the ASCII letters, digits, "_" and "-" of `label`, at most 48 of them; the default
// label when nothing is kept or no label is given.
std::string clean_window_label(const std::optional<std::string>& label);

// "کاورو": the title of a further window opened without one.
std::string_view default_window_title();

// A JavaScript double-quoted string literal for `text` (UTF-8).
std::string script_string_literal(std::string_view text);

// The initialization script of a window opened by the page: `window.__KV_PANEL_URL` set to
// `panel_href`, then the page script unchanged.
std::string further_window_script(std::string_view panel_href, std::string_view page_script);

}  // namespace kavro
