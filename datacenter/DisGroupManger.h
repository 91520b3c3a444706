// The data centre's discussion groups (teams).
#pragma once

class CDisGroupManger {};
