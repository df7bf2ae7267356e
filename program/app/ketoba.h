// The program as DOS started it: start-up, the main loop, shutdown.
// Ends only through endProgram or fatalError.
#pragma once

[[noreturn]] void ketobaMain();
