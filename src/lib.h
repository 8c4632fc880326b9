#pragma once
namespace sorumika {
// Starts the desktop program; returns only when start-up fails.
int run(int argc, char** argv);
}  // namespace sorumika
