/*
 * Rethrows the exception being handled to sort it by type, most specific first; bad_alloc is
 * reported under EOutOfMemory's class name and message.
 */
#include "base/ErrorInfo.h"

#include <exception>
#include <new>

#include "base/EOutOfMemory.h"

ErrorInfo DescribeCurrentException() {
    try {
        // Outside a catch block no exception is being handled, and this throw calls
        // std::terminate.
        throw;
    } catch (const Exception& e) {
        return {e.ClassName(), e.Message()};
    } catch (const std::bad_alloc&) {
        const EOutOfMemory e;
        return {e.ClassName(), e.Message()};
    } catch (const std::exception& e) {
        return {"Exception", e.what()};
    } catch (...) {
        return {"Exception", "Unknown failure"};
    }
}
