// The page's behaviour in webkit: see behaviour.mjs.
import { engineSuite } from "./behaviour.mjs";

engineSuite("webkit");
