// TCellGrid
