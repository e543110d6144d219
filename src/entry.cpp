#include "main/shell_main.h"

int main() { kavro::shell_main(); }
