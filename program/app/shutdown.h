// After Esc: the slow fade, cut short by a key, then text mode and the end.
#pragma once

[[noreturn]] void shutDown();
