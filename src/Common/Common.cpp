#include "Common/IoFailure.h"
