// Errors as values for the whole layer.
#pragma once

#include <expected>
#include <string>

namespace appframe {

// An error carries its display text: what a page receives as a rejection.
struct Error {
  std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace appframe
