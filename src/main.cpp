#include "lib/startup.hpp"

int main() { veltrisca::start(); }
