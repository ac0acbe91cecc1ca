/* SPDX-License-Identifier: ISC */
#pragma once

namespace ombrel {

class ChildProcess;

// Kills a child process's group and everything below it, and returns once
// they are gone (within a few seconds): a sandbox's processes are in a
// session of their own and die with its init after bubblewrap, so the
// launcher's own wait on bubblewrap does not see them end.
void killProcessTree(ChildProcess &process);

} // namespace ombrel
