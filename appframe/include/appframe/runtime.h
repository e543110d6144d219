// The task pool for command tasks and the separate blocking pool for blocking jobs.
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace appframe::runtime {

// Starts a task on the task pool and drops its handle. Created on first use.
void spawn(std::move_only_function<void()> task);

// Untyped form behind spawn_blocking: `then` gets whether the job ran to its end.
void spawn_blocking_raw(std::move_only_function<void()> job,
                        std::move_only_function<void(bool completed)> then);

// Runs `job` on the blocking pool; `then` runs afterwards on the task pool with the job's
// result, or with nullopt when the job threw or was cancelled. No task worker waits.
template <class T>
void spawn_blocking(std::move_only_function<T()> job,
                    std::move_only_function<void(std::optional<T>)> then) {
  auto result = std::make_shared<std::optional<T>>();
  spawn_blocking_raw([job = std::move(job), result]() mutable { result->emplace(job()); },
                     [then = std::move(then), result](bool completed) mutable {
                       then(completed ? std::move(*result) : std::nullopt);
                     });
}

}  // namespace appframe::runtime
