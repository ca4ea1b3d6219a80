#include "codec/CodecLock.h"

#if defined(_WIN32)

CCodecLock::CCodecLock() { InitializeCriticalSection(&section); }
CCodecLock::~CCodecLock() { DeleteCriticalSection(&section); }

void CCodecLock::Enter() {
  EnterCriticalSection(&section);
  ++depth;
}

void CCodecLock::Leave() {
  --depth;
  LeaveCriticalSection(&section);
}

#else

CCodecLock::CCodecLock() = default;
CCodecLock::~CCodecLock() = default;

void CCodecLock::Enter() {
  section.lock();
  ++depth;
}

void CCodecLock::Leave() {
  --depth;
  section.unlock();
}

#endif
