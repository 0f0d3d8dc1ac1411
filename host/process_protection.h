#pragma once

namespace veltora::host {

// A shipped build holds the account's tokens and the shared secret in its memory: it takes its
// own core-file limit to zero, soft and hard, so a crash writes no core file and nothing in the
// process can raise the limit again; the pages that hold the secret are left out of dumps as well
// (toolkit::SecureBuffer). It does not mark itself not dumpable: that makes /proc/self root's,
// and Chromium's renderers then start without their sandbox (they cannot write the map of their
// own user namespace), which would open every web page unsandboxed. A development build stays
// debuggable. False when the kernel refused; call it first in main, before anything reads a secret.
bool protectProcessMemory();

}  // namespace veltora::host
