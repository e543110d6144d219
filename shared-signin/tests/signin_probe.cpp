// Helper process for the store tests that need an environment of their own (for example no
// Secret Service at all): `signin_probe load` or `signin_probe sign-out` prints one line.
#include <cstdio>
#include <string_view>

#include "shared_signin/sign_out.h"
#include "shared_signin/vault.h"

using namespace kavro::signin;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string_view op = argv[1];
  if (op == "load") {
    auto loaded = load_shared_record(vault_target());
    if (!loaded)
      std::printf("error %s\n", loaded.error().c_str());
    else
      std::printf("%s\n", loaded->has_value() ? "record" : "none");
    return 0;
  }
  if (op == "sign-out") {
    SigninContext context = open_signin_context();
    auto result = sign_out_everywhere(context);
    if (!result)
      std::printf("error %.*s\n", static_cast<int>(result.error().word().size()),
                  result.error().word().data());
    else
      std::printf("%s\n", *result ? "true" : "false");
    return 0;
  }
  return 2;
}
