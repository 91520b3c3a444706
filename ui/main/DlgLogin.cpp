#include "ui/main/DlgLogin.h"

CDlgLogin::CDlgLogin() = default;
