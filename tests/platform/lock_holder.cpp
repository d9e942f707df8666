// Takes the lock file named by its first argument, as another OBS process would.
//   lock_holder PATH try   exits 0 when it got the lock, 3 when it is in use, 4 on failure
//   lock_holder PATH hold  takes the lock, creates PATH.ready and waits to be killed
//                          (exits 3 or 4 at once when it cannot take it)

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc != 3)
    return 2;
  const std::string path = argv[1];
  const std::string mode = argv[2];
  platform::FileLock lock(std::filesystem::u8path(path));
  if (lock.status() == platform::FileLock::Status::InUse)
    return 3;
  if (!lock.held())
    return 4;
  if (mode == "try")
    return 0;
  std::ofstream(std::filesystem::u8path(path + ".ready")) << "ready";
  for (int i = 0; i < 600; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
