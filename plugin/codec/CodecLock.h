// The codec object's recursive lock: a Windows critical section there, a recursive
// mutex elsewhere, behind the same four operations, with a depth counter of how deep
// the owning thread has entered (kept for diagnostics; nothing decides on it).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

class CCodecLock {
 public:
  CCodecLock();
  ~CCodecLock();
  CCodecLock(const CCodecLock&) = delete;
  CCodecLock& operator=(const CCodecLock&) = delete;

  void Enter();
  void Leave();
  int32_t Depth() const { return depth; }

 private:
#if defined(_WIN32)
  CRITICAL_SECTION section;
#else
  std::recursive_mutex section;
#endif
  int32_t depth = 0;
};

// Holds the lock for one scope.
class CCodecLockGuard {
 public:
  explicit CCodecLockGuard(CCodecLock& lock) : mLock(lock) { mLock.Enter(); }
  ~CCodecLockGuard() { mLock.Leave(); }
  CCodecLockGuard(const CCodecLockGuard&) = delete;
  CCodecLockGuard& operator=(const CCodecLockGuard&) = delete;

 private:
  CCodecLock& mLock;
};
