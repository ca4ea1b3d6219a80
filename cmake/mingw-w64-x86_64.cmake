# Cross build for Windows x64 with Debian's mingw-w64. The posix thread model is
# required: the win32 one has no std::mutex or std::thread, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine; the caller gives it a throwaway WINEPREFIX.
find_program(MPEG2_WINE NAMES wine wine64)
if(MPEG2_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test.sh)
endif()

# Lists a DLL's export table for the export test.
set(MPEG2_OBJDUMP ${MINGW_TRIPLET}-objdump)

# Link the MinGW runtime (libgcc, libstdc++ and winpthread, which the posix
# thread model pulls in) into every binary, so that no MinGW runtime DLL has to be
# shipped beside the plug-in or the tests. -static-libgcc -static-libstdc++ alone
# leave an import of libwinpthread-1.dll; -static also covers it.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
