#include "Parser/Parser.h"
