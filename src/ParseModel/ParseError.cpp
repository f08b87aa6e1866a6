#include "ParseModel/ParseError.h"
