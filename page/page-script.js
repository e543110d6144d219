// The page script: speech bridge and launcher scope guard.
