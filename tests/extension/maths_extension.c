/* An extension library built as a small C one often is: it calls the C
   library's maths without naming that library when it is linked, so its
   functions come from the program's own libraries. */
#include <math.h>

double ext_sine(double x) { return sin(x); }
