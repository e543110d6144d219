// Helper process for the lock stress test: `lock_worker DIR COUNTER CYCLES` runs CYCLES
// read-modify-write increments of the number in COUNTER, each under the device lock of DIR
// ("-": the directory signin_dir() gives, as a shell of this process's environment finds it).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "shared_signin/device_lock.h"
#include "shared_signin/signin_dir.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string dir =
      std::string(argv[1]) == "-" ? kavro::signin::signin_dir() : std::string(argv[1]);
  const std::string counter = argv[2];
  const int cycles = std::atoi(argv[3]);
  for (int i = 0; i < cycles; ++i) {
    auto lock = kavro::signin::acquire_device_lock(dir, std::chrono::seconds(60));
    if (!lock) {
      std::fprintf(stderr, "lock failed: %s\n", lock.error().text.c_str());
      return 1;
    }
    long value = 0;
    {
      std::ifstream in(counter);
      in >> value;
    }
    {
      std::ofstream out(counter, std::ios::trunc);
      out << value + 1 << "\n";
    }
    kavro::signin::release_device_lock(*lock);
  }
  return 0;
}
