// The window's side of the wire floor: a write sends the entries its grids hold.
#include "WireFloor.h"
#include "app/TMainForm.h"
#include "lists/grid/CvInterceptors.h"

double WireFloor::TransferMs(const TMainForm& form, int page, bool write) const {
    return TransferMs(page, write,
                      [&form](int list, int entry) { return form.Grid(list)->Cell(entry); });
}
