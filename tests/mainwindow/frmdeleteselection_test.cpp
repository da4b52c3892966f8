#include "mainwindow/editfixture.h"
