#include "main/context_thread.h"

#include <pthread.h>

#include "main/system_error_text.h"

namespace kavro {
namespace {

void* run_body(void* body) {
  pthread_setname_np(pthread_self(), "kavro-context");
  (*static_cast<std::move_only_function<void()>*>(body))();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_context_thread(std::move_only_function<void()> body,
                                                       std::size_t stack_bytes) {
  const auto failure = [](int error) {
    return std::unexpected("unable to create thread with 8MiB stack: " + system_error_text(error));
  };
  pthread_attr_t attributes;
  if (int error = pthread_attr_init(&attributes); error != 0) return failure(error);
  int error = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  if (error == 0) error = pthread_create(&thread, &attributes, &run_body, &body);
  pthread_attr_destroy(&attributes);
  if (error != 0) return failure(error);
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace kavro
