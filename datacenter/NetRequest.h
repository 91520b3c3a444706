// The data centre's session requests: the account record and the requests
// the windows hand to the network layer.
#pragma once

class CNetRequest {};
