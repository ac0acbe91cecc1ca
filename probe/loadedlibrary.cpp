/* SPDX-License-Identifier: ISC */
#include "loadedlibrary.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

LoadedLibrary::LoadedLibrary(const QString &file)
{
    m_handle = dlopen(QFile::encodeName(QFileInfo(file).absoluteFilePath()).constData(), RTLD_LAZY | RTLD_LOCAL);
    if (!m_handle) {
        const char *error = dlerror();
        m_error = error ? QString::fromLocal8Bit(error) : QStringLiteral("unknown loader error");
    }
}

LoadedLibrary::~LoadedLibrary()
{
    unload();
}

void *LoadedLibrary::symbol(const char *name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void LoadedLibrary::unload()
{
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}
