/* SPDX-License-Identifier: ISC */
#pragma once

#include <QString>

// A plug-in's library, loaded the one way every describer loads one: by
// its absolute path (a relative one is never looked up on the loader's
// search path), binding lazily and locally, as hosts load plug-ins.
// Unloaded with the object, or before by unload(); the caller unloads only
// once the plug-in's code is wound down (de-initialised, effects closed).
class LoadedLibrary
{
public:
    explicit LoadedLibrary(const QString &file);
    ~LoadedLibrary();

    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

    bool isLoaded() const { return m_handle != nullptr; }
    // Why it did not load, in the loader's own words.
    const QString &error() const { return m_error; }
    // The loader's handle, for entry points that are handed it.
    void *handle() const { return m_handle; }
    // An exported symbol's address; null when there is none (or nothing loaded).
    void *symbol(const char *name) const;
    // The same, for a function.
    template <typename Function> Function function(const char *name) const
    {
        return reinterpret_cast<Function>(symbol(name));
    }
    void unload();

private:
    void *m_handle = nullptr;
    QString m_error;
};
