// The thin layer between the program and the PC it runs on. The program
// (program/) reaches the outside world only through these operations. Each one has the meaning it had on the DOS PC.
#pragma once

#include <cstdint>
#include <string>

// Thrown by endProgram and fatalError: the host catches it, finishes its
// recordings and exits with `status`. `report` is empty after a normal end.
struct ProgramExit {
    int status;
    std::string report;
};

// I/O ports, 8 bits. Each access costs 1 microsecond of machine time.
void portOut(std::uint16_t port, std::uint8_t value);
std::uint8_t portIn(std::uint16_t port);

// The 64000 bytes of mode 13h video memory at segment 0xA000.
std::uint8_t* videoMemory();

// 0x13: 320 x 200 with 256 colours; 3: 80-column text mode.
void setVideoMode(std::int16_t mode);

// Conventional memory: a block that never crosses a 64 KiB physical
// boundary, for buffers that the DMA controller reads.
struct FarPointer {
    std::uint16_t segment;
    std::uint16_t offset;
};
FarPointer allocateConventional(std::int32_t bytes);
std::uint8_t* farBytes(FarPointer where);

// One key from the BIOS key buffer without waiting: "" when none is waiting,
// one character for a character key, a 0 byte then the scan code for an
// extended key.
std::string readKey();

// Function-key traps. Once armed, every press of F`functionKey` with any
// Shift, Ctrl or Alt state is taken from the keyboard and makes `handler`
// pending; pending handlers run at the next checkPoint, in arming order,
// once however often the key was pressed. Handlers never nest.
void armTrap(std::int16_t functionKey, void (*handler)());
void checkPoint();

// Seconds since midnight from the DOS time of day (hours, minutes, seconds,
// hundredths). Moves only at the PC timer's ticks.
float timeOfDay();

// DOS files; names are resolved case-insensitively, component by component.
// openTextFile returns -1 when the file does not exist. openRawFile opens for
// reading and writing and creates a missing file, empty.
std::int16_t openTextFile(const std::string& name);
std::int16_t openRawFile(const std::string& name);
// Text reading: the next byte, or -1 at the end of the file or at a byte 26.
std::int16_t readTextByte(std::int16_t handle);
std::int16_t peekTextByte(std::int16_t handle);
// Raw reading: `count` bytes from `offset`; bytes beyond the end read as 0.
void readRawBytes(std::int16_t handle, std::int32_t offset, std::uint8_t* into, std::int32_t count);
std::int32_t fileLength(std::int16_t handle);
void closeFile(std::int16_t handle);
void deleteFile(const std::string& name);

// "" when the variable is not set.
std::string environmentValue(const std::string& name);
// The command line after the program name, as DOS passes it.
std::string commandTail();

// Text at the cursor in a colour (BIOS teletype); "\n" ends the line.
void printText(const std::string& text, std::int16_t colour);

// The one random generator: uniform in [0, 1), seeded once.
void seedRandom(float seed);
float randomUniform();

// Program end. fatalError reports `message` first, then what it concerns
// (a file name, a value), and ends with status 1.
[[noreturn]] void endProgram(std::int16_t status);
[[noreturn]] void fatalError(const std::string& message, const std::string& concerning);
