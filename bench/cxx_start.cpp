// The least a C++ program of ours starts with: the standard C++ library loaded
// and relocated, and one line written through std::cout. info_bench runs it
// beside sonolog info, to show how much of info's time is the C++ runtime's
// start, which no command can go below.

#include <iostream>

int main() { std::cout << "started\n"; }
