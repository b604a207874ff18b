/*
 * Makes the link with the Win32 or the POSIX call and returns false when that call fails, for
 * instance because the name link is taken.
 */
#include "support/hardlink.h"

#include <QFile>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

bool makeHardLink(const QString &target, const QString &link)
{
#ifdef _WIN32
    return CreateHardLinkW(reinterpret_cast<const wchar_t *>(link.utf16()),
                           reinterpret_cast<const wchar_t *>(target.utf16()), nullptr) != 0;
#else
    // The existing file comes first here but second in the Win32 call.
    return ::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}
