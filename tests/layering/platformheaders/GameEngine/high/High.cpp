#include "low/Low.h"
#include <GL/glcorearb.h>
struct High {};
