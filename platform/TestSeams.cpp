/*
 * Hands out one shared TTestSeams object, made on first use.
 */
#include "platform/TestSeams.h"

TTestSeams& TestSeams()
{
    static TTestSeams seams;
    return seams;
}
