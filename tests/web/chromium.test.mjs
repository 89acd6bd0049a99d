// The page's behaviour in chromium: see behaviour.mjs.
import { engineSuite } from "./behaviour.mjs";

engineSuite("chromium");
