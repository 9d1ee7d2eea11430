// Opening a share as the user does: this board's row of the sharing panel, then its start button.
#pragma once

#include "net/Netf.h"

namespace quillory::testing {

inline void StartShareFromPanel(TNetF& net) {
  net.RefreshServerList();
  net.ServerInfoGridClick(1);
  net.StartBtnClick();
  net.EndDiscovery();  // the panel closes
}

}  // namespace quillory::testing
