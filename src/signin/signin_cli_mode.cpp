#include "signin/signin_cli_mode.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shared_signin/context.h"
#include "shared_signin/sign_out.h"

namespace kavro {
namespace {

struct CliLine {
  FILE* stream;
  std::string text;
  int exit_code;
};

CliLine run_request(SigninCliRequest request) {
  signin::SigninContext context = signin::open_signin_context();
  if (request == SigninCliRequest::ReportState) {
    // A store error reads as signed out; its text is not shown.
    const auto loaded = signin::load_shared_record(context.vault);
    const bool signed_in = loaded && loaded->has_value();
    return {stdout, std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out"), 0};
  }
  const auto result = signin::sign_out_everywhere(context);
  if (!result) {
    return {
        stderr,
        std::string("shared sign-in: sign-out failed (").append(result.error().word()).append(")"),
        2};
  }
  return {stdout,
          std::string("shared sign-in: signed out (") + (*result ? "record removed" : "no record") +
              ")",
          0};
}

}  // namespace

void signin_cli_mode(SigninCliRequest request) {
  const CliLine line = run_request(request);  // the context is gone once this returns
  std::fprintf(line.stream, "%s\n", line.text.c_str());
  std::fflush(line.stream);
  std::exit(line.exit_code);
}

}  // namespace kavro
