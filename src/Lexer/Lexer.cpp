#include "Lexer/Lexer.h"
