/* Stands in for a vendor's python.exe in the Windows package tests (the real interpreter is the
   vendor's): it says what it is, so a test can tell that the installed copy runs. */
#include <stdio.h>

int main(void) {
  puts("stand-in python.exe");
  return 0;
}
