#include "Common/LargeStack.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

void* trampoline(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

void runOnStack(std::size_t bytes, const std::function<void()>& body) {
  // The stack is mapped without reserving swap, so only the pages that the run touches cost memory.
  void* stack = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (stack == MAP_FAILED) throw std::runtime_error(std::string("cannot map a stack: ") + std::strerror(errno));
  // The lowest page stays inaccessible, so running off the stack faults instead of corrupting memory.
  mprotect(stack, 4096, PROT_NONE);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, bytes);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    munmap(stack, bytes);
    throw std::runtime_error(std::string("cannot start a thread: ") + std::strerror(rc));
  }
  pthread_join(thread, nullptr);
  munmap(stack, bytes);
}

}  // namespace corvane
