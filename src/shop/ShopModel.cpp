#include "shop/ShopModel.h"
