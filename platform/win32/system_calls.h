// system_calls.h: the Win32 backend's table of the system calls whose failure the replacement, the
// loader and the copies must survive. The backend calls sys.CreateFileW(...) where it would call
// CreateFileW(...); see ../system_call.h. An entry takes another function of the same signature
// (a wide call in place of a narrow one, say) by changing its type and its initialiser.
#pragma once

#include <windows.h>

#include "../system_call.h"

namespace platform::win32 {

struct t_system_calls {
  seam::t_call<decltype(&::CreateFileW), HANDLE> CreateFileW;
  seam::t_call<decltype(&::WriteFile), BOOL> WriteFile;
  seam::t_call<decltype(&::FlushFileBuffers), BOOL> FlushFileBuffers;
  seam::t_call<decltype(&::CloseHandle), BOOL> CloseHandle;
  seam::t_call<decltype(&::MoveFileExW), BOOL> MoveFileExW;
  seam::t_call<decltype(&::ReplaceFileW), BOOL> ReplaceFileW;
  seam::t_call<decltype(&::DeleteFileW), BOOL> DeleteFileW;
  seam::t_call<decltype(&::CopyFileW), BOOL> CopyFileW;
  seam::t_call<decltype(&::RemoveDirectoryW), BOOL> RemoveDirectoryW;
  seam::t_call<decltype(&::LoadLibraryExW), HMODULE> LoadLibraryExW;
};
extern t_system_calls sys;

}  // namespace platform::win32
