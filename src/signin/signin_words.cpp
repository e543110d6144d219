/*
 * Maps a network failure to the fixed word a sign-in job replies with, and tests text for
 * blankness by trimming it.
 */
#include "signin/signin_words.h"

#include "main/unicode_text.h"

namespace kavro {

signin::SigninError net_failure_error(signin::NetFailure failure) {
  switch (failure) {
    case signin::NetFailure::refused:
      return signin::SigninError::refused();
    case signin::NetFailure::unreachable:
      return signin::SigninError::text("unavailable");
    case signin::NetFailure::bad_response:
      return signin::SigninError::text("bad-reply");
  }
  // Reached only by a value outside the enumerators, which then reads as unreachable.
  return signin::SigninError::text("unavailable");
}

bool is_blank(std::string_view text) {
  return trim_white_space(text).empty();
}

}  // namespace kavro
