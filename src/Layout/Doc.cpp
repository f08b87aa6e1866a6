#include "Layout/Doc.h"
