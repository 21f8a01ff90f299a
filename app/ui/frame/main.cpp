#include "TrovastApp.h"

int main(int argc, char** argv) { return TrovastMain(argc, argv); }
