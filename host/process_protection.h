#pragma once

namespace veltora::host {

// A shipped build holds the account's tokens and the shared secret in its memory: it marks the
// process not dumpable, so a crash writes no core file and another process of the same user
// cannot attach to it or read its memory. A development build stays debuggable. False when the
// kernel refused; call it first in main, before anything reads a secret.
bool protectProcessMemory();

}  // namespace veltora::host
