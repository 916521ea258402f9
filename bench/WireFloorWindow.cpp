// The window's side of the wire floor: a write sends the entries its grids hold.
#include "CvInterceptors.h"
#include "TMainForm.h"
#include "WireFloor.h"

double WireFloor::TransferMs(const TMainForm& form, int page, bool write) const {
    return TransferMs(page, write,
                      [&form](int list, int entry) { return form.Grid(list)->Cell(entry); });
}
